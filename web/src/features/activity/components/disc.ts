import type { IconName } from '../../../shared/ui';
import type { ActivityItem } from '../activityItems';

// The icon disk of an item: red when failed, amber with a clock while pending, neutral for sends,
// green otherwise.
export function discOf(item: Pick<ActivityItem, 'kind' | 'status'>): { icon: IconName; tone: 'red' | 'amber' | 'neutral' | 'green' } {
  if (item.status === 'failed') return { icon: 'circle-x', tone: 'red' };
  if (item.status === 'pending') return { icon: 'clock', tone: 'amber' };
  if (item.kind === 'withdraw') return { icon: 'arrow-up-right', tone: 'neutral' };
  if (item.kind === 'convert') return { icon: 'arrow-left-right', tone: 'green' };
  return { icon: 'arrow-down-left', tone: 'green' };
}
