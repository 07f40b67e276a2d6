// Names that read the same: Unicode compatibility forms, case and the confusable letters of other
// scripts (the Unicode confusables table: Cyrillic "а" reads as Latin "a") fold to one text.
// The table is read per character; the package's own replace function builds one regular
// expression of every entry when it loads, which costs the page tens of milliseconds.
import confusables from 'unhomoglyph/data.json';
import { stripInvisible } from './text';

const TABLE = confusables as Readonly<Record<string, string>>;

function nfkc(text: string): string {
  try {
    return text.normalize('NFKC');
  } catch {
    return text;
  }
}

function skeleton(text: string): string {
  let out = '';
  for (const ch of text) out += Object.hasOwn(TABLE, ch) ? TABLE[ch] : ch;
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
