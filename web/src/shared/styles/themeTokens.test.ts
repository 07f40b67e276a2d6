// @vitest-environment node
// The theme tokens of main.css and the sheets it imports, as the build writes them, against the
// contrast the screens need (WCAG 2.2): 3:1 for the focus ring on every surface, 4.5:1 for text, in
// both themes; and the style sheets draw focus with the ring tokens and never fade text with opacity.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import postcss from 'postcss';
import { describe, expect, it } from 'vitest';
import { POSTCSS_PLUGINS } from '../../../vite.config';

const here = dirname(fileURLToPath(import.meta.url));
const srcRoot = join(here, '..', '..');

interface Rule {
  selector: string;
  body: string;
  // The at-rules around it, outermost first.
  at: string[];
}

// The style rules of a sheet, nested at-rules walked through.
function parseRules(css: string): Rule[] {
  const text = css.replace(/\/\*[\s\S]*?\*\//g, '');
  const out: Rule[] = [];
  const walk = (from: number, at: string[]): number => {
    let start = from;
    for (let i = from; i < text.length; i++) {
      const ch = text[i];
      if (ch === ';') start = i + 1;
      else if (ch === '}') return i;
      else if (ch === '{') {
        const head = text.slice(start, i).trim();
        if (head.startsWith('@')) i = walk(i + 1, [...at, head]);
        else {
          const end = text.indexOf('}', i);
          out.push({ selector: head, body: text.slice(i + 1, end), at });
          i = end;
        }
        start = i + 1;
      }
    }
    return text.length;
  };
  walk(0, []);
  return out;
}

function declarations(body: string): [string, string][] {
  return body
    .split(';')
    .map((d) => d.trim())
    .filter(Boolean)
    .map((d) => {
      const colon = d.indexOf(':');
      return [d.slice(0, colon).trim(), d.slice(colon + 1).trim()];
    });
}

// The files below `dir` whose names match.
function filesUnder(dir: string, name: RegExp): string[] {
  return readdirSync(dir).flatMap((entry) => {
    const path = join(dir, entry);
    if (statSync(path).isDirectory()) return filesUnder(path, name);
    return name.test(entry) ? [path] : [];
  });
}

// A sheet with the sheets it imports from this folder written in, in their place (as the build does).
function inlined(path: string): string {
  return readFileSync(path, 'utf8').replace(/^@import\s+'(\.\/[^']+\.css)';$/gm, (_, sheet: string) => inlined(join(dirname(path), sheet)));
}

const mainPath = join(here, 'main.css');
const mainSource = inlined(mainPath);
const mainRules = parseRules(postcss(POSTCSS_PLUGINS).process(mainSource, { from: mainPath }).css);

function tokensOf(selector: string, inMedia?: RegExp): Record<string, string> {
  const found = mainRules.filter((r) => r.selector === selector && (inMedia ? r.at.some((a) => inMedia.test(a)) : r.at.length === 0));
  return Object.fromEntries(found.flatMap((r) => declarations(r.body).filter(([name]) => name.startsWith('--'))));
}

const light = tokensOf(':root');
const darkOwn = tokensOf(":root[data-theme='dark']");
const systemDark = tokensOf(":root:not([data-theme='light'])", /prefers-color-scheme:\s*dark/);
const THEMES = { light, dark: { ...light, ...darkOwn } } as const;
type Theme = keyof typeof THEMES;
const THEME_NAMES: Theme[] = ['light', 'dark'];

type Rgba = [number, number, number, number];

function resolve(theme: Theme, value: string): string {
  const v = value.trim();
  const ref = /^var\((--[\w-]+)\)$/.exec(v);
  if (!ref) return v;
  const next = THEMES[theme][ref[1]!];
  if (next === undefined) throw new Error(`${theme}: ${ref[1]} is not defined`);
  return resolve(theme, next);
}

function colour(theme: Theme, token: string): Rgba {
  const v = resolve(theme, `var(${token})`);
  const hex = /^#([0-9a-f]{6})$/i.exec(v);
  if (hex) return [0, 2, 4].map((i) => parseInt(hex[1]!.slice(i, i + 2), 16)).concat(1) as Rgba;
  const rgba = /^rgba?\(([^)]+)\)$/.exec(v);
  if (rgba) {
    const [r, g, b, a = 1] = rgba[1]!.split(',').map(Number);
    return [r!, g!, b!, a];
  }
  throw new Error(`${theme}: ${token} is not a colour (${v})`);
}

// A colour with alpha as it shows over an opaque one.
function over([r, g, b, a]: Rgba, under: Rgba): Rgba {
  return [r * a + under[0] * (1 - a), g * a + under[1] * (1 - a), b * a + under[2] * (1 - a), 1];
}

function luminance([r, g, b]: Rgba): number {
  const lin = (c: number) => {
    const s = c / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

function contrast(a: Rgba, b: Rgba): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi! + 0.05) / (lo! + 0.05);
}

// `fg` on `bg`, where `bg` may itself be a tint over `base`.
function ratio(theme: Theme, fg: string, bg: string, base = '--c-sf'): number {
  const ground = over(colour(theme, bg), colour(theme, base));
  return contrast(over(colour(theme, fg), ground), ground);
}

const SURFACES = ['--c-bg', '--c-sf', '--c-s2'];
const RINGS = ['--ring', '--ring-danger', '--ring-inset'];

describe('theme tokens', () => {
  it('the system dark scheme defines what the dark theme does', () => {
    expect(Object.keys(darkOwn).length).toBeGreaterThan(0);
    expect(systemDark).toEqual(darkOwn);
  });

  // The build copies the dark tokens; the sheet itself writes each theme once.
  it('main.css writes each theme once', () => {
    const source = parseRules(mainSource);
    const themes = source.filter((r) => declarations(r.body).some(([name]) => name === '--c-bg'));
    expect(themes.map((r) => [...r.at, r.selector].join(' '))).toEqual([':root', '@media (prefers-color-scheme: dark) :root']);
  });

  // The colour a ring draws is the last colour token of its shadow.
  it.each(THEME_NAMES.flatMap((theme) => RINGS.map((ring) => [theme, ring] as const)))('%s: %s is 3:1 on every surface', (theme, ring) => {
    const tokens = [...THEMES[theme][ring]!.matchAll(/var\((--c-[\w-]+)\)/g)].map((m) => m[1]!);
    expect(tokens.length).toBeGreaterThan(0);
    for (const surface of SURFACES) {
      expect(ratio(theme, tokens.at(-1)!, surface, surface), `${ring} on ${surface}`).toBeGreaterThanOrEqual(3);
    }
  });

  // [text, background, what a tinted background lies on]: where the screens put them.
  const TEXT_PAIRS: [string, string, string][] = [
    ['--c-tx', '--c-bg', '--c-bg'],
    ['--c-mu', '--c-bg', '--c-bg'],
    ['--c-mu', '--c-sf', '--c-sf'],
    ['--c-mu', '--c-s2', '--c-s2'],
    // Change pills and notes on cards; the compact window's coin tag on the page.
    ['--c-gn', '--c-gb', '--c-sf'],
    ['--c-gn', '--c-gb', '--c-bg'],
    ['--c-rd', '--c-rb', '--c-sf'],
    // Errors on cards: the wrong-network shield, a look-alike's differing characters.
    ['--c-rd', '--c-sf', '--c-sf'],
    // Warning notes on cards, the status strip on the page.
    ['--c-wn', '--c-wb', '--c-sf'],
    ['--c-wn', '--c-wb', '--c-bg'],
    ['--c-pt', '--c-pg', '--c-pg'],
    ['--c-rt', '--c-rd', '--c-rd'],
  ];
  it.each(THEME_NAMES.flatMap((theme) => TEXT_PAIRS.map(([fg, bg, base]) => [theme, fg, bg, base] as const)))('%s: %s on %s over %s is 4.5:1', (theme, fg, bg, base) => {
    expect(ratio(theme, fg, bg, base)).toBeGreaterThanOrEqual(4.5);
  });

  // What identifies a control (WCAG 2.2 1.4.11): the outline of fields, code boxes, PIN dots and
  // keypad keys, and the edge of a filled PIN dot, 3:1 on every surface they stand on.
  it.each(THEME_NAMES.flatMap((theme) => ['--c-ctl', '--c-dot'].map((token) => [theme, token] as const)))('%s: %s is 3:1 on every surface', (theme, token) => {
    for (const surface of SURFACES) expect(ratio(theme, token, surface, surface), `${token} on ${surface}`).toBeGreaterThanOrEqual(3);
  });

  // [selector, property, token]: the kit's controls draw those tokens.
  const CONTROL_EDGES: [string, string, string][] = [
    ['.ui-field__control', 'border', '--c-ctl'],
    ['.ui-otp__box', 'border', '--c-ctl'],
    ['.ui-pindots__dot', 'border', '--c-ctl'],
    ['.ui-pindots__dot--on', 'border-color', '--c-dot'],
    ['.ui-keypad__key', 'border', '--c-ctl'],
  ];
  it.each(CONTROL_EDGES)('%s draws its %s with %s', (selector, property, token) => {
    const values = mainRules.filter((r) => r.selector === selector && !r.at.length).flatMap((r) => declarations(r.body).filter(([name]) => name === property));
    expect(values.map(([, v]) => v)).toEqual([expect.stringContaining(`var(${token})`)]);
  });

  // A disabled primary button turns a neutral surface, far from the live green in both themes.
  it.each(THEME_NAMES)('%s: a disabled primary button does not look live', (theme) => {
    const rule = mainRules.find((r) => r.selector.split(',').some((s) => s.trim().startsWith('.ui-btn--primary:disabled')));
    expect(rule).toBeDefined();
    const own = Object.fromEntries(declarations(rule!.body));
    expect(own['--btn-bg']).not.toContain('--c-pg');
    expect(own.opacity ?? '1').toBe('1');
    const fill = /^var\((--[\w-]+)\)$/.exec(own['--btn-bg']!)![1]!;
    expect(ratio(theme, fill, '--c-pg', '--c-pg')).toBeGreaterThanOrEqual(2);
  });
});

describe('style sheets', () => {
  const sheets = filesUnder(srcRoot, /\.css$/).map((file) => ({ file: relative(srcRoot, file), rules: parseRules(readFileSync(file, 'utf8')) }));

  // What two features draw is in the kit; a feature's own sheet sits in its folder.
  it('a feature imports only the style sheets of its own folder', () => {
    const features = join(srcRoot, 'features');
    const offenders: string[] = [];
    for (const area of readdirSync(features)) {
      for (const file of filesUnder(join(features, area), /\.tsx?$/)) {
        for (const [, sheet] of readFileSync(file, 'utf8').matchAll(/^import\s+['"]([^'"]+\.css)['"]/gm)) {
          const target = relative(join(features, area), join(dirname(file), sheet!));
          if (target.startsWith('..')) offenders.push(`${relative(srcRoot, file)} imports ${sheet}`);
        }
      }
    }
    expect(offenders).toEqual([]);
  });

  it('every focus style draws the ring tokens or the ring colour', () => {
    const offenders: string[] = [];
    for (const { file, rules } of sheets) {
      for (const rule of rules.filter((r) => r.selector.includes(':focus'))) {
        for (const [name, value] of declarations(rule.body)) {
          const drawsRing = name === 'box-shadow' && !/var\(--(ring|c-pr\))/.test(value);
          const outlines = (name === 'outline' || name === 'outline-color') && value !== 'none' && !value.includes('var(--c-pr)');
          if (drawsRing || outlines) offenders.push(`${file}: ${rule.selector} { ${name}: ${value} }`);
        }
      }
    }
    expect(offenders).toEqual([]);
  });

  // Only controls that cannot be used (disabled, busy) may fade; animations may start from 0.
  it('no text is faded with opacity', () => {
    const offenders: string[] = [];
    for (const { file, rules } of sheets) {
      for (const rule of rules) {
        if (rule.at.some((a) => a.startsWith('@keyframes')) || /disabled|aria-busy|--off\b/.test(rule.selector)) continue;
        for (const [name, value] of declarations(rule.body)) {
          const faded = name === 'opacity' && Number(value) > 0 && Number(value) < 1;
          if (faded) offenders.push(`${file}: ${rule.selector} { opacity: ${value} }`);
        }
      }
    }
    expect(offenders).toEqual([]);
  });
});
