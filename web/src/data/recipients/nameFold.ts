// Names that read the same: Unicode compatibility forms, case and the confusable letters of other
// scripts (the Unicode confusables table: Cyrillic "а" reads as Latin "a") fold to one text.
// The table is read per character and loaded apart, on first need: the package's own replace
// function builds one regular expression of every entry when it loads, and the table itself is
// large. Until it is there only compatibility forms and case fold; screens that decide on names
// wait for `useNameTable` (defaults) and follow it (flags).
import { useEffect, useState } from 'react';
import { stripInvisible } from './text';

let table: Readonly<Record<string, string>> | null = null;
let loading: Promise<void> | null = null;

export function loadNameTable(): Promise<void> {
  loading ??= import('unhomoglyph/data.json?raw').then((m) => {
    table = JSON.parse(m.default) as Record<string, string>;
  });
  return loading;
}

export const nameTableReady = () => table !== null;

// Whether the confusables table is loaded; the component draws again once it is.
export function useNameTable(): boolean {
  const [ready, setReady] = useState(nameTableReady);
  useEffect(() => {
    if (ready) return undefined;
    let live = true;
    void loadNameTable().then(() => live && setReady(true));
    return () => {
      live = false;
    };
  }, [ready]);
  return ready;
}

function nfkc(text: string): string {
  try {
    return text.normalize('NFKC');
  } catch {
    return text;
  }
}

function skeleton(text: string): string {
  const map = table;
  if (!map) return text;
  let out = '';
  for (const ch of text) out += Object.hasOwn(map, ch) ? map[ch] : ch;
  return out;
}

// The table maps capitals and small letters apart (Greek "Ε" to "E", "ε" elsewhere): it is applied
// before and after lower-casing.
export function foldName(text: string | null | undefined): string {
  const plain = nfkc(stripInvisible(String(text ?? '')).replace(/[\uFE00-\uFE0F]/g, ''));
  return skeleton(skeleton(plain).toLowerCase()).toLowerCase().replace(/\s+/g, ' ').trim();
}

// The stored name that the given one would be mistaken for, or null.
export function lookalikeName(name: string | null | undefined, beneficiaries: ReadonlyArray<{ name?: unknown }>): string | null {
  const key = foldName(name);
  if (!key) return null;
  const found = beneficiaries.find((b) => typeof b.name === 'string' && foldName(b.name) === key);
  return found ? String(found.name) : null;
}
