import { createAction } from '@reduxjs/toolkit';

// The account was deleted on the server: auth and account-bound preferences return to defaults.
export const accountDeleted = createAction('auth/accountDeleted');
