// The profile area's frame, which its other screens (security, devices, notifications, account
// deletion) sit in, and the paths it covers.
export { ProfileSubnav, Section, Row, type ProfileSubnavProps, type ProfileSection } from './ProfileSubnav';
export { PROFILE_SECTIONS, isProfileAreaPath } from './profileArea';
