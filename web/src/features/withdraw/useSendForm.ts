// The send form's state in three parts: the recipient, the amount, and the review with the one
// send it hands to the submitter. Each part reads the parts before it.
import { useSendAmount } from './useSendAmount';
import { useSendRecipient } from './useSendRecipient';
import { useSendReview } from './useSendReview';

export function useSendForm(contextId: string) {
  const recipient = useSendRecipient(contextId);
  const amount = useSendAmount(recipient);
  const review = useSendReview(recipient, amount);

  return { recipient, amount, review };
}
