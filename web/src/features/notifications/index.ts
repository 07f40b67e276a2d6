// The poller that the signed-in shell runs for the unread count.
export { useNotificationPoller } from './useNotifications';
