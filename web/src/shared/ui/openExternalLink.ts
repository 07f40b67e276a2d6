import { getBridge, hasBridge } from '../../bridge/registry';
import { toast } from './toast';

// Opens the link in the default browser through the core, which admits only its allowed https
// hosts; a refusal or failure shows an error toast titled with failureText.
export async function openExternalLink(url: string, failureText: string): Promise<boolean> {
  try {
    if (!hasBridge()) throw new Error('no bridge');
    await getBridge().shell.openExternal(url);
    return true;
  } catch {
    toast.error(failureText);
    return false;
  }
}
