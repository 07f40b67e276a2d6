// Renders a hook inside a store provider and keeps its latest result.
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { Provider } from 'react-redux';
import type { AppStore } from '../app/store';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export interface HookHandle<P, R> {
  result: { current: R };
  rerender(props: P): Promise<void>;
  unmount(): Promise<void>;
}

export async function renderHook<P, R>(hook: (props: P) => R, props: P, store: AppStore): Promise<HookHandle<P, R>> {
  const result = { current: undefined as R };
  const host = document.createElement('div');
  const root = createRoot(host);
  function Probe({ p }: { p: P }) {
    result.current = hook(p);
    return null;
  }
  const draw = (p: P) => (
    <Provider store={store}>
      <Probe p={p} />
    </Provider>
  );
  await act(async () => root.render(draw(props)));
  return {
    result,
    rerender: (p) => act(async () => root.render(draw(p))),
    unmount: () => act(async () => root.unmount()),
  };
}
