import type { ReactNode } from 'react';
import { cx } from './cx';

type Segments = readonly { text: string; diff: boolean }[];

export interface AddressDiffProps {
  typedLabel: string;
  // The typed address in its groups, the characters that differ from the known one marked.
  typed: Segments;
  knownLabel: string;
  // The known address in the same groups, the characters that differ from the typed one marked.
  known: Segments;
  children?: ReactNode;
}

function Row({ label, segments, e2e }: { label: string; segments: Segments; e2e: string }) {
  return (
    <>
      <span className="ui-muted ui-small ui-diff__label">{label}</span>
      <span className="ui-mono ui-diff__addr" translate="no" data-e2e={e2e}>
        {segments.map((seg, i) => (
          <span key={i} className={cx(seg.diff && 'ui-diff__hl')}>
            {seg.text}
          </span>
        ))}
      </span>
    </>
  );
}

// A typed address and the known one it looks like, one above the other in the same groups, so
// that each character stands over its counterpart; what differs is marked on both.
export function AddressDiff({ typedLabel, typed, knownLabel, known, children }: AddressDiffProps) {
  return (
    <div className="ui-diff" data-e2e="address-diff">
      <div className="ui-diff__rows">
        <Row label={typedLabel} segments={typed} e2e="address-diff-typed" />
        <Row label={knownLabel} segments={known} e2e="address-diff-known" />
      </div>
      {children}
    </div>
  );
}
