// The pending deletion that the native reactions finish when the core reports it.
export { getPendingDeletionResolver, PENDING_DELETION_WINDOW_MS } from './pendingDeletion';
