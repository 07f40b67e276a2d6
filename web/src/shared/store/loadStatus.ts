// Where a slice's load stands, written together with the boolean its readers know it by
// ('loading' or 'isLoading', whichever the slice has), so the two never disagree.
export type LoadStatus = 'idle' | 'loading' | 'ready' | 'failed';

type Loadable = { status: LoadStatus } & ({ loading: boolean } | { isLoading: boolean });

export function setLoadStatus(state: Loadable, status: LoadStatus): void {
  state.status = status;
  if ('isLoading' in state) state.isLoading = status === 'loading';
  else state.loading = status === 'loading';
}

// The start of a load. A refresh of what the slice already holds leaves it 'ready': its readers go
// on showing that, and a refresh that brings the same answer changes nothing in the store.
export function startLoad(state: Loadable, { refresh }: { refresh: boolean }): void {
  if (refresh && state.status === 'ready') return;
  setLoadStatus(state, 'loading');
}
