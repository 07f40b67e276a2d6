// The send flow's slice, for the store.
export { default as withdrawReducer, initialWithdrawState } from './withdrawSlice';
