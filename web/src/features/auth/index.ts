// The sign-in screens, which the signed-out window shows at once (the device name loads lazily).
export { WelcomeScreen } from './screens/WelcomeScreen';
export { LoginScreen } from './screens/LoginScreen';
export { LoginOtpScreen } from './screens/LoginOtpScreen';
export { RegisterScreen } from './screens/RegisterScreen';
export { VerifyEmailScreen } from './screens/VerifyEmailScreen';
export { EmailConfirmationScreen } from './screens/EmailConfirmationScreen';
export { SessionExpiredScreen } from './screens/SessionExpiredScreen';
export { AccountDeletedScreen } from './screens/AccountDeletedScreen';
export { PinUnlockScreen } from './screens/PinUnlockScreen';
