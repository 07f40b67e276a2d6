// A check the user asked for again (a retry, a check again) is seen to run and, when it fails
// again, says when it was tried: a press that changed nothing on screen reads as a press that did
// nothing.
import { useTranslation } from 'react-i18next';
import { formatDate } from '../format/formatters';

// Its spinner stays at least this long, even when the answer comes at once.
export const VISIBLE_TRY_MS = 700;

export async function visibleTry<T>(work: Promise<T>, wait: (ms: number) => Promise<void> = (ms) => new Promise((r) => setTimeout(r, ms))): Promise<T> {
  const [value] = await Promise.all([work, wait(VISIBLE_TRY_MS)]);
  return value;
}

// "Still can't check — tried at 03:09", under the note whose check failed again.
export function TriedAgain({ at, 'data-e2e': e2e }: { at: number; 'data-e2e'?: string }) {
  const { t, i18n } = useTranslation();
  return (
    <span className="ui-note__line ui-small" role="status" data-e2e={e2e}>
      {t('common.stillCantCheck', { time: formatDate(at, 'time', i18n.language) })}
    </span>
  );
}
