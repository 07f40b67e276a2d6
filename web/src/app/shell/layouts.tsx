// The bare frame: the routed page alone, full window (PIN pages, device registration).
import { Outlet } from '@tanstack/react-router';
import './shell.css';

export function BareLayout() {
  return (
    <main className="bare-layout" data-e2e="bare-layout">
      <Outlet />
    </main>
  );
}
