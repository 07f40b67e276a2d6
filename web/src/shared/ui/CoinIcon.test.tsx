// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { CoinIcon } from './CoinIcon';
import { cleanup, render } from '../../test/render';

afterEach(cleanup);

describe('CoinIcon', () => {
  it.each([
    ['BTC', 'mark', null],
    ['usdt.trc20', 'mark', null],
    ['SOL', 'mark', null],
    ['bnb', 'B', 'var(--coin-bnb)'],
    ['doge', 'D', 'var(--c-s2)'],
    ['', '?', 'var(--c-s2)'],
    ['constructor', 'C', 'var(--c-s2)'],
  ])('%j shows %s', (code, shown, background) => {
    const { container } = render(<CoinIcon code={code} />);
    const disc = container.querySelector('.ui-coin__disc') as HTMLElement | null;
    if (shown === 'mark') {
      expect(container.querySelector('svg.ui-coin__mark')).not.toBeNull();
      expect(disc).toBeNull();
    } else {
      expect(disc!.textContent).toBe(shown);
      expect(disc!.style.background).toBe(background);
    }
  });

  it.each(['http://vorlo.example/doge.png', 'https://cdn.elsewhere.example/doge.png', 'https://vorlo.example/doge.png'])(
    'never loads a remote icon (%s): the letter disc is shown',
    (iconUrl) => {
      const { container } = render(<CoinIcon code="doge" iconUrl={iconUrl} />);
      expect(container.querySelector('img')).toBeNull();
      expect(container.querySelector('.ui-coin__disc')!.textContent).toBe('D');
    },
  );

  it('sizes the disc and its letter, and shows the badge', () => {
    const { container } = render(<CoinIcon code="doge" size="lg" badge="TRC" />);
    const root = container.firstElementChild as HTMLElement;
    expect(root.style.width).toBe('48px');
    expect((container.querySelector('.ui-coin__disc') as HTMLElement).style.fontSize).toBe('22px');
    expect(container.querySelector('.ui-coin__badge')!.textContent).toBe('TRC');
  });
});
