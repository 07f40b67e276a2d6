// The areas of the signed-in window, in sidebar order: their routes (the router), their sidebar
// entries, their Ctrl+digit shortcuts and their command-palette entries. A new screen is a row here
// plus its feature folder.
import { lazyRouteComponent, useParams, type RouteComponent } from '@tanstack/react-router';
import type { IconName } from '../shared/ui';
import { convertResultSearch, sendResultSearch, sendSearch } from '../shared/searchParams';
import { isProfileAreaPath, PROFILE_SECTIONS, type ProfileSection } from '../features/profile';

// Screens past sign-in load on first use: the signed-out window never parses them.
const HomeScreen = lazyRouteComponent(() => import('../features/wallet/screens/HomeScreen'), 'HomeScreen');
const AssetsScreen = lazyRouteComponent(() => import('../features/wallet/screens/AssetsScreen'), 'AssetsScreen');
const AssetDetailScreen = lazyRouteComponent(() => import('../features/wallet/screens/AssetDetailScreen'), 'AssetDetailScreen');
const ReceiveScreen = lazyRouteComponent(() => import('../features/receive/screens/ReceiveScreen'), 'ReceiveScreen');
const AddressBookScreen = lazyRouteComponent(() => import('../features/beneficiaries/screens/AddressBookScreen'), 'AddressBookScreen');
const HistoryScreen = lazyRouteComponent(() => import('../features/activity/screens/HistoryScreen'), 'HistoryScreen');
const SendScreen = lazyRouteComponent(() => import('../features/withdraw/screens/SendScreen'), 'SendScreen');
const SendResultScreen = lazyRouteComponent(() => import('../features/withdraw/screens/SendResultScreen'), 'SendResultScreen');
const ConvertScreen = lazyRouteComponent(() => import('../features/convert/screens/ConvertScreen'), 'ConvertScreen');
const ConvertResultScreen = lazyRouteComponent(() => import('../features/convert/screens/ConvertResultScreen'), 'ConvertResultScreen');
const NotificationsScreen = lazyRouteComponent(() => import('../features/notifications/screens/NotificationsScreen'), 'NotificationsScreen');
const ProfileScreen = lazyRouteComponent(() => import('../features/profile/screens/ProfileScreen'), 'ProfileScreen');
const PreferencesScreen = lazyRouteComponent(() => import('../features/profile/screens/PreferencesScreen'), 'PreferencesScreen');
const AboutScreen = lazyRouteComponent(() => import('../features/profile/screens/AboutScreen'), 'AboutScreen');
const SecurityScreen = lazyRouteComponent(() => import('../features/security/screens/SecurityScreen'), 'SecurityScreen');
const DevicesScreen = lazyRouteComponent(() => import('../features/security/screens/DevicesScreen'), 'DevicesScreen');
const DeleteAccountScreen = lazyRouteComponent(() => import('../features/deleteAccount/screens/DeleteAccountScreen'), 'DeleteAccountScreen');

// The profile area's sections are its sub-navigation's list: their routes and titles are read there.
function section(id: ProfileSection): { to: string; label: string } {
  const found = PROFILE_SECTIONS.find((s) => s.id === id);
  if (!found) throw new Error(`no profile section ${id}`);
  return found;
}

// A new recipient id starts the send flow afresh.
function SendByCoin() {
  const { id } = useParams({ strict: false }) as { id?: string };
  return <SendScreen key={id ?? ''} />;
}

export interface AreaRoute {
  path: string;
  screen: RouteComponent;
  // The text key naming the screen in the document title; default the area's `desktop:nav.<key>`.
  title?: string;
  validateSearch?: (raw: Record<string, unknown>) => object;
}

export interface Area {
  // The area's name: its text `desktop:nav.<key>` and its sidebar tag `nav-<key>`.
  key: string;
  to: string;
  icon: IconName;
  routes: readonly AreaRoute[];
  // Where the sidebar lists it: with the main areas, or below the separator.
  sidebar?: 'main' | 'end';
  // Ctrl+digit (and the sidebar's hint).
  digit?: string;
  // Shown, and reached by its digit, only while convert is available.
  convertOnly?: boolean;
  // A link of the application's scheme (vorlowallet://open/<to>) may open the area at `to`.
  deepLink?: boolean;
  // The routes the sidebar entry stands for, when more than its own and those below it.
  covers?: (path: string) => boolean;
  // The command palette's entry: its id and its label's text key (default the area's name). The
  // words it is found by are the text `desktop:palette.keywords.<key>` of each language.
  palette?: { id: string; label?: string };
}

export const AREAS: readonly Area[] = [
  {
    key: 'home',
    to: '/home',
    icon: 'house',
    deepLink: true,
    sidebar: 'main',
    digit: '1',
    routes: [{ path: '/home', screen: HomeScreen }],
    palette: { id: 'nav:home' },
  },
  {
    key: 'assets',
    to: '/assets',
    icon: 'wallet',
    deepLink: true,
    sidebar: 'main',
    digit: '2',
    routes: [
      { path: '/assets', screen: AssetsScreen },
      { path: '/assets/$id', screen: AssetDetailScreen },
    ],
    palette: { id: 'nav:assets' },
  },
  {
    key: 'receive',
    to: '/receive',
    icon: 'arrow-down-left',
    deepLink: true,
    sidebar: 'main',
    digit: '3',
    routes: [
      { path: '/receive', screen: ReceiveScreen },
      { path: '/receive/$id', screen: ReceiveScreen },
    ],
    palette: { id: 'nav:receive' },
  },
  {
    key: 'send',
    to: '/send',
    icon: 'arrow-up-right',
    deepLink: true,
    sidebar: 'main',
    digit: '4',
    routes: [
      { path: '/send', screen: SendScreen },
      { path: '/send/$id', screen: SendByCoin, validateSearch: sendSearch },
      { path: '/send/result', screen: SendResultScreen, validateSearch: sendResultSearch },
    ],
    palette: { id: 'nav:send' },
  },
  {
    key: 'convert',
    to: '/convert',
    icon: 'arrow-left-right',
    sidebar: 'main',
    digit: '5',
    convertOnly: true,
    routes: [
      { path: '/convert', screen: ConvertScreen },
      { path: '/convert/result', screen: ConvertResultScreen, validateSearch: convertResultSearch },
    ],
  },
  {
    key: 'history',
    to: '/history',
    icon: 'history',
    deepLink: true,
    sidebar: 'main',
    digit: '6',
    routes: [
      { path: '/history', screen: HistoryScreen },
      { path: '/history/$key', screen: HistoryScreen },
    ],
    palette: { id: 'nav:history' },
  },
  {
    key: 'addressBook',
    to: '/address-book',
    icon: 'book-user',
    deepLink: true,
    sidebar: 'main',
    routes: [{ path: '/address-book', screen: AddressBookScreen }],
    palette: { id: 'nav:book' },
  },
  {
    key: 'notifications',
    to: section('notifications').to,
    icon: 'bell',
    routes: [{ path: section('notifications').to, screen: NotificationsScreen }],
  },
  {
    key: 'profile',
    to: section('account').to,
    icon: 'user',
    deepLink: true,
    sidebar: 'end',
    covers: isProfileAreaPath,
    routes: [
      { path: section('account').to, screen: ProfileScreen },
      { path: section('security').to, screen: SecurityScreen, title: section('security').label },
      { path: section('devices').to, screen: DevicesScreen, title: section('devices').label },
      { path: '/profile/delete-account', screen: DeleteAccountScreen, title: 'account.delete.title' },
      { path: section('about').to, screen: AboutScreen, title: section('about').label },
    ],
    palette: { id: 'nav:profile' },
  },
  {
    key: 'preferences',
    to: section('preferences').to,
    icon: 'sliders-horizontal',
    routes: [{ path: section('preferences').to, screen: PreferencesScreen, title: section('preferences').label }],
    palette: { id: 'nav:prefs', label: 'preferences.title' },
  },
];

// The text key of an area's name.
export function areaLabel(area: Area): string {
  return `desktop:nav.${area.key}`;
}

// The route a Ctrl+digit opens, if any.
export function digitTarget(digit: string, convertOn: boolean): string | null {
  const area = AREAS.find((entry) => entry.digit === digit);
  if (!area || (area.convertOnly && !convertOn)) return null;
  return area.to;
}

// The sidebar's entries: the main ones (convert while available), then the ones below the separator.
export function sidebarAreas(convertOn: boolean): { main: Area[]; end: Area[] } {
  const shown = AREAS.filter((area) => area.sidebar && (!area.convertOnly || convertOn));
  return { main: shown.filter((area) => area.sidebar === 'main'), end: shown.filter((area) => area.sidebar === 'end') };
}

// The routes a link of the application's scheme may open.
export function deepLinkRoutes(): ReadonlySet<string> {
  return new Set(AREAS.filter((area) => area.deepLink).map((area) => area.to));
}
