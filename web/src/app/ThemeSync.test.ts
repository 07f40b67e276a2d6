// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { applyTheme } from './ThemeSync';

describe('applyTheme', () => {
  it.each([
    [null, 'dark', 'dark'],
    ['dark', 'light', 'light'],
    ['dark', 'system', null],
    [null, 'system', null],
  ] as const)('data-theme %s with preference %s becomes %s', (before, theme, after) => {
    const root = document.createElement('html');
    if (before) root.setAttribute('data-theme', before);
    applyTheme(theme, root);
    expect(root.getAttribute('data-theme')).toBe(after);
  });

  it('leaves a theme pinned by the e2e harness alone', () => {
    const root = document.createElement('html');
    root.setAttribute('data-e2e-theme', 'dark');
    root.setAttribute('data-theme', 'dark');
    applyTheme('light', root);
    applyTheme('system', root);
    expect(root.getAttribute('data-theme')).toBe('dark');
  });
});
