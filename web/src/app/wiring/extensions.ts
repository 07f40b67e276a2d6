// Thunks of features that the shell runs but does not own. A feature registers its thunk creator
// here under the thunk's type (at module load of its slice); the shell skips names not registered.
import type { AppDispatch } from '../store';

type ThunkCreator = () => Parameters<AppDispatch>[0];

const creators = new Map<string, ThunkCreator>();

export function registerShellThunk(type: 'convert/fetchPairs', creator: ThunkCreator): void {
  creators.set(type, creator);
}

export function dispatchRegistered(dispatch: AppDispatch, type: string): void {
  const creator = creators.get(type);
  if (creator) void dispatch(creator());
}
