import type { CommandArgs, CommandName, CommandResult } from './commands';
import { bridgeInternals, type InvokeOptions } from './internals';

// The interface's one way to call the host: passes its three parameters on unchanged to
// the injected bridge. A failure rejects with the host's error text; without the bridge
// it rejects at once, which callers treat like any other failure.
// Arguments may be left out only for commands whose arguments can be undefined.
type InvokeParameters<K extends CommandName> =
  undefined extends CommandArgs<K> ? [args?: CommandArgs<K>, options?: InvokeOptions] : [args: CommandArgs<K>, options?: InvokeOptions];

export function invoke<K extends CommandName>(cmd: K, ...[args, options]: InvokeParameters<K>): Promise<CommandResult<K>> {
  const internals = bridgeInternals();
  if (!internals) return Promise.reject(new Error('the desktop bridge is not available'));
  return internals.invoke(cmd, args, options) as Promise<CommandResult<K>>;
}
