// The send form's state: what the user entered, what it comes to, the review it pinned and the
// one send it hands to the submitter.
import { useTranslation } from 'react-i18next';
import { useAmountText } from './useAmountText';
import { useSendAmount } from './useSendAmount';
import { useSendRecipient } from './useSendRecipient';
import { useSendReview } from './useSendReview';

export function useSendForm(contextId: string) {
  const { t, i18n } = useTranslation();
  const lang = i18n.language;
  const amountText = useAmountText();

  const recipient = useSendRecipient(contextId);
  const amount = useSendAmount(recipient);
  const review = useSendReview(recipient, amount);

  return {
    ...recipient,
    ...amount,
    ...review,
    t,
    lang,
    amountText,
  };
}

export type SendFormState = ReturnType<typeof useSendForm>;
