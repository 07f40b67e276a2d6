import type { ReactNode } from 'react';
import { cx } from './cx';

export interface AddressDiffProps {
  typedLabel: string;
  // The typed address in segments, those that differ from the known one marked.
  typed: readonly { text: string; diff: boolean }[];
  knownLabel: string;
  known: string;
  children?: ReactNode;
}

// A typed address beside the known one it looks like, the differing characters marked.
export function AddressDiff({ typedLabel, typed, knownLabel, known, children }: AddressDiffProps) {
  return (
    <div className="ui-diff" data-e2e="address-diff">
      <span className="ui-muted ui-small">{typedLabel}</span>
      <span className="ui-mono ui-diff__addr" translate="no">
        {typed.map((seg, i) => (
          <span key={i} className={cx(seg.diff && 'ui-diff__hl')}>
            {seg.text}
          </span>
        ))}
      </span>
      <span className="ui-muted ui-small">{knownLabel}</span>
      <span className="ui-mono ui-diff__addr" translate="no">
        {known}
      </span>
      {children}
    </div>
  );
}
