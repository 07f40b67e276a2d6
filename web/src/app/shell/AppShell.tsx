import { Outlet } from '@tanstack/react-router';

export function AppShell() {
  return (
    <div className="app-shell">
      <Outlet />
    </div>
  );
}
