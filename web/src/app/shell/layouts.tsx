// Layout routes of the main window. The auth and app layouts are filled in by their own modules.
import { Outlet } from '@tanstack/react-router';

export function BareLayout() {
  return (
    <div className="bare-layout">
      <Outlet />
    </div>
  );
}
