// The sections of the profile area, in the order its sub-navigation lists them: the one list of
// their routes and names (the area table, app/areas.tsx, takes its rows' paths and titles from it).
// The shell's Profile entry is active on every one of them.
import type { IconName } from '../../shared/ui';

export type ProfileSection = 'account' | 'security' | 'devices' | 'preferences' | 'notifications' | 'about';

export const PROFILE_SECTIONS: readonly { id: ProfileSection; to: string; icon: IconName; label: string }[] = [
  { id: 'account', to: '/profile', icon: 'user', label: 'profile.sections.account' },
  { id: 'security', to: '/profile/security', icon: 'shield', label: 'security.title' },
  { id: 'devices', to: '/profile/devices', icon: 'monitor', label: 'devices.title' },
  { id: 'preferences', to: '/profile/preferences', icon: 'sliders-horizontal', label: 'preferences.title' },
  { id: 'notifications', to: '/notifications', icon: 'bell', label: 'desktop:nav.notifications' },
  { id: 'about', to: '/about', icon: 'info', label: 'desktop:about.title' },
];

// A route is in the area when it is one of the sections or below one ("/profile/delete-account").
export function isProfileAreaPath(path: string): boolean {
  return PROFILE_SECTIONS.some(({ to }) => path === to || path.startsWith(`${to}/`));
}
