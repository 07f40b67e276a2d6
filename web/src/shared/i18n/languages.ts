// Language codes and the choice of the system language.

export const TEXT_LANGUAGES = ['en-EN', 'tr-TR', 'pl-PL', 'ru-RU'] as const;
export type TextLanguage = (typeof TEXT_LANGUAGES)[number];
export const FALLBACK_LANGUAGE: TextLanguage = 'en-EN';

const BY_PRIMARY: Record<string, TextLanguage> = { en: 'en-EN', tr: 'tr-TR', pl: 'pl-PL', ru: 'ru-RU' };

export function isTextLanguage(value: unknown): value is TextLanguage {
  return typeof value === 'string' && (TEXT_LANGUAGES as readonly string[]).includes(value);
}

export function primarySubtag(tag: string): string {
  return tag.split(/[-_]/, 1)[0]!.toLowerCase();
}

// The first preferred browser language whose primary subtag is one of ours; English otherwise.
export function detectLanguage(nav: Pick<Navigator, 'languages' | 'language'> | undefined = globalThis.navigator): TextLanguage {
  try {
    const list = nav?.languages && nav.languages.length > 0 ? nav.languages : nav?.language ? [nav.language] : [];
    for (const tag of list) {
      const found = typeof tag === 'string' ? BY_PRIMARY[primarySubtag(tag)] : undefined;
      if (found) return found;
    }
  } catch {
    // An unreadable navigator counts as no preference.
  }
  return FALLBACK_LANGUAGE;
}
