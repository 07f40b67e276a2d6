// The wallet's recent-activity list, which the receive screen shows too.
export { RecentActivity } from './components/RecentActivity';
