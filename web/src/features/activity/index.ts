// The activity feed that the home, send result and notification screens show.
export {
  applyOnHold,
  dayLabel,
  feedModelOf,
  groupByDay,
  isOnHold,
  localDayKey,
  selectFeedLoading,
  txDetailKey,
  useActivityFeed,
  useFeedLoader,
  useFeedViews,
  type ActivityFilter,
  type ActivityItem,
} from './activityFeed';
