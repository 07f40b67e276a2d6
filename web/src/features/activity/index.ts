// The activity feed that the home, send result and notification screens show.
export {
  feedModelOf,
  selectFeedLoading,
  useActivityFeed,
  useFeedLoader,
  useFeedViews,
} from './activityFeed';
export {
  applyOnHold,
  dayLabel,
  groupByDay,
  isOnHold,
  localDayKey,
  txDetailKey,
  type ActivityFilter,
  type ActivityItem,
} from './activityItems';
