// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import '../i18n';
import { Dialog } from './Dialog';
import { cleanup, click, render } from '../../test/render';

afterEach(cleanup);

function setup(props: { busy?: boolean; dismissible?: boolean } = {}) {
  const onClose = vi.fn();
  const rendered = render(
    <Dialog open onClose={onClose} title="Confirm" description="Check it" closeLabel="Close" {...props}>
      <p className="inside">Body</p>
    </Dialog>,
  );
  const dialog = rendered.container.querySelector('dialog')!;
  const escape = () => {
    const event = new Event('cancel', { cancelable: true });
    act(() => {
      dialog.dispatchEvent(event);
    });
    return event;
  };
  return { ...rendered, dialog, onClose, escape };
}

describe('Dialog', () => {
  it('opens, links its title and description, and closes when open turns false', () => {
    const { dialog, rerender, container } = setup();
    expect(dialog.open).toBe(true);
    const titleId = dialog.getAttribute('aria-labelledby')!;
    expect(titleId).toMatch(/^dlg-[0-9a-z]{6}/);
    expect(container.querySelector(`#${titleId}`)!.textContent).toBe('Confirm');
    expect(container.querySelector(`#${dialog.getAttribute('aria-describedby')}`)!.textContent).toBe('Check it');
    expect(container.querySelector('h2')!.textContent).toBe('Confirm');
    rerender(<Dialog open={false} onClose={() => {}} title="Confirm" />);
    expect(dialog.open).toBe(false);
  });

  it.each([
    // busy, dismissible, Escape closes, outside click closes, close button closes
    [false, true, true, true, true],
    [false, false, true, false, true],
    [true, true, false, false, false],
    [true, false, false, false, false],
  ])('busy %s, dismissible %s: Escape %s, outside click %s, close button %s', (busy, dismissible, byEscape, byOutside, byButton) => {
    const { dialog, onClose, escape, container } = setup({ busy, dismissible });
    expect(escape().defaultPrevented).toBe(true);
    expect(onClose).toHaveBeenCalledTimes(byEscape ? 1 : 0);
    onClose.mockClear();
    click(dialog);
    expect(onClose).toHaveBeenCalledTimes(byOutside ? 1 : 0);
    onClose.mockClear();
    click(container.querySelector('button[aria-label="Close"]')!);
    expect(onClose).toHaveBeenCalledTimes(byButton ? 1 : 0);
    expect(dialog.open).toBe(true);
  });

  it('focuses its first field on open, else its title, and is no tab stop itself', () => {
    const withField = render(
      <Dialog open onClose={() => {}} title="Confirm send">
        <p>Check the address</p>
        <input disabled aria-label="off" />
        <input className="code" aria-label="Code 1/6" />
      </Dialog>,
    );
    expect(document.activeElement).toBe(withField.container.querySelector('.code'));
    expect(withField.container.querySelector('dialog')!.tabIndex).toBe(-1);
    withField.unmount();

    const { container } = setup();
    expect(document.activeElement).toBe(container.querySelector('h2'));
    expect(container.querySelector('h2')!.tabIndex).toBe(-1);
  });

  it('a click inside the panel, or a press that starts inside and ends outside, is not outside', () => {
    const { dialog, onClose, container } = setup();
    click(container.querySelector('.inside')!);
    act(() => {
      container.querySelector('.inside')!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
      dialog.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    });
    expect(onClose).not.toHaveBeenCalled();
  });
});
