import type { GameOutcome } from '../bridge/commands';

/** A games command the host refused or could not run, as the outcome of an install. */
export const failedOutcome = (error: unknown): GameOutcome => ({
  status: 'failed',
  reason: 'host',
  message: error instanceof Error ? error.message : String(error),
});
