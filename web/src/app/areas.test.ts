import { describe, expect, it } from 'vitest';
import { AREAS, digitTarget, sidebarAreas } from './areas';
import { buildRouter } from './router';
import { createAppStore } from './store';

describe('the area table', () => {
  it('opens each area at one of its own routes, with unique names, digits and palette ids', () => {
    for (const area of AREAS) expect(area.routes.map((route) => route.path)).toContain(area.to);
    const unique = (values: (string | undefined)[]) => {
      const set = values.filter((v) => v !== undefined);
      expect(new Set(set).size).toBe(set.length);
    };
    unique(AREAS.map((area) => area.key));
    unique(AREAS.map((area) => area.digit));
    unique(AREAS.map((area) => area.palette?.id));
    unique(AREAS.flatMap((area) => area.routes.map((route) => route.path)));
  });

  it.each([
    ['1', true, '/home'],
    ['2', false, '/assets'],
    ['3', false, '/receive'],
    ['4', false, '/send'],
    ['5', true, '/convert'],
    ['5', false, null],
    ['6', false, '/history'],
    ['7', true, null],
    ['0', true, null],
  ])('Ctrl+%s with convert %s opens %s', (digit, convertOn, to) => {
    expect(digitTarget(digit, convertOn)).toBe(to);
  });

  it('lists the sidebar in order, convert only while available, the profile below the separator', () => {
    const keys = (on: boolean) => {
      const { main, end } = sidebarAreas(on);
      return [main.map((a) => a.key), end.map((a) => a.key)];
    };
    expect(keys(true)).toEqual([['home', 'assets', 'receive', 'send', 'convert', 'history', 'addressBook'], ['profile']]);
    expect(keys(false)).toEqual([['home', 'assets', 'receive', 'send', 'history', 'addressBook'], ['profile']]);
  });

  it('gives the router every signed-in route with its title', () => {
    const router = buildRouter(createAppStore());
    const routes = Object.values(router.routesById)
      .filter((route) => route.id.startsWith('/app/') && route.options.component)
      .map((route) => [route.fullPath, route.options.staticData?.title])
      .sort();
    expect(routes).toEqual(
      [
        ['/home', 'desktop:nav.home'],
        ['/assets', 'desktop:nav.assets'],
        ['/assets/$id', 'desktop:nav.assets'],
        ['/receive', 'desktop:nav.receive'],
        ['/receive/$id', 'desktop:nav.receive'],
        ['/address-book', 'desktop:nav.addressBook'],
        ['/history', 'desktop:nav.history'],
        ['/history/$key', 'desktop:nav.history'],
        ['/send', 'desktop:nav.send'],
        ['/send/$id', 'desktop:nav.send'],
        ['/send/result', 'desktop:nav.send'],
        ['/convert', 'desktop:nav.convert'],
        ['/convert/result', 'desktop:nav.convert'],
        ['/notifications', 'desktop:nav.notifications'],
        ['/profile', 'desktop:nav.profile'],
        ['/profile/security', 'security.title'],
        ['/profile/devices', 'devices.title'],
        ['/profile/preferences', 'preferences.title'],
        ['/profile/delete-account', 'account.delete.title'],
        ['/about', 'desktop:about.title'],
      ].sort(),
    );
  });
});
