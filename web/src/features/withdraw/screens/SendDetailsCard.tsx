// The details of a valid recipient: the name a new address is saved under, and the note.
import { useTranslation } from 'react-i18next';
import { Field } from '../../../shared/ui/Field';
import type { SendRecipient } from '../useSendRecipient';

const NOTE_MAX = 256;

export function SendDetailsCard({ recipient }: { recipient: SendRecipient }) {
  const { t } = useTranslation();
  const { nameInUse, nameLookalike, note, savedBeneficiary, setName, setNameTouched, setNote } = recipient;
  return (
    <section className="ui-card ui-card--padded sd-card" aria-labelledby="sd-details">
      <h2 className="ui-card__title" id="sd-details">
        {t('desktop:send.details')}
      </h2>
      {!savedBeneficiary && (
        <Field
          label={t('withdraw.review.saveAs')}
          hint={
            nameLookalike !== null ? (
              <span className="ui-text--warn" data-e2e="send-name-lookalike">
                {t('withdraw.review.nameLookalike', { name: nameLookalike })}
              </span>
            ) : (
              t('withdraw.review.nameHint')
            )
          }
          value={nameInUse}
          maxLength={60}
          onChange={(e) => {
            setName(e.target.value);
            setNameTouched(true);
          }}
          data-e2e="send-name"
        />
      )}
      <Field
        label={t('withdraw.review.noteLabel')}
        placeholder={t('withdraw.review.notePlaceholder')}
        hint={t('withdraw.review.noteHint', { n: note.length })}
        value={note}
        maxLength={NOTE_MAX}
        onChange={(e) => setNote(e.target.value)}
        data-e2e="send-note"
      />
    </section>
  );
}
