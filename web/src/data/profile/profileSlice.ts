import { createAsyncThunk, createSlice, isAnyOf } from '@reduxjs/toolkit';
import { apiClient } from '../../api/client';
import { API_ENDPOINTS } from '../../api/endpoints';
import { answerMessage, deviceLogin, loginUser, verifyOTP } from '../auth/authSlice';
import { disableOTP, enableOTP } from '../twofa/twofaSlice';
import { setLoadStatus, type LoadStatus } from '../../shared/store/loadStatus';

export interface UserProfile {
  uid?: string;
  email?: string;
  otp?: boolean;
  [key: string]: unknown;
}

export interface ProfileState {
  userProfile: UserProfile | null;
  status: LoadStatus;
  // Follows status: true while it is 'loading'.
  isLoading: boolean;
  error: string | null;
  lastUpdated: string | null;
}

export const initialProfileState: ProfileState = { userProfile: null, status: 'idle', isLoading: false, error: null, lastUpdated: null };

export const fetchUserProfile = createAsyncThunk<UserProfile, void, { rejectValue: string }>(
  'profile/fetchUserProfile',
  async (_arg, { rejectWithValue }) => {
    try {
      const { data } = await apiClient.get<UserProfile>(API_ENDPOINTS.USER_PROFILE);
      return data;
    } catch (error) {
      return rejectWithValue(answerMessage(error, 'Failed to fetch user profile'));
    }
  },
);

const profileSlice = createSlice({
  name: 'profile',
  initialState: initialProfileState,
  reducers: {},
  extraReducers: (builder) => {
    builder
      .addCase(fetchUserProfile.pending, (state) => {
        setLoadStatus(state, 'loading');
        state.error = null;
      })
      .addCase(fetchUserProfile.fulfilled, (state, action) => {
        setLoadStatus(state, 'ready');
        state.userProfile = action.payload;
        state.lastUpdated = new Date().toISOString();
      })
      .addCase(fetchUserProfile.rejected, (state, action) => {
        setLoadStatus(state, 'failed');
        state.error = action.payload ?? 'Failed to fetch user profile';
      })
      .addCase(enableOTP.fulfilled, (state) => {
        if (state.userProfile) state.userProfile.otp = true;
      })
      .addCase(disableOTP.fulfilled, (state) => {
        if (state.userProfile) state.userProfile.otp = false;
      })
      .addMatcher(isAnyOf(loginUser.fulfilled, verifyOTP.fulfilled, deviceLogin.fulfilled), (state, action) => {
        const uid = (action.payload as { user?: { uid?: unknown } }).user?.uid;
        if (typeof uid === 'string' && uid !== '' && uid !== state.userProfile?.uid) {
          state.userProfile = null;
          state.lastUpdated = null;
        }
      });
  },
});

export default profileSlice.reducer;
