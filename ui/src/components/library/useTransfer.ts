import { useEffect, useRef, useState } from 'preact/hooks';
import { phaseNotice, type TransferState } from './deliveryText';
import { bytesPerSecond, observe, RATE_TICK_MS, startRate, transferPhase, type TransferPhase } from './transferRate';

/**
 * A shown download's figures, counted on its progress events and on a tick while it runs,
 * so that the speed falls and a stall shows when no event comes. A change of phase is
 * handed to `announce` for readers.
 */
export function useTransfer(title: string, done: number, total: number, paused: boolean, announce: (text: string) => void): TransferState {
  const [rate, setRate] = useState(() => startRate(done, Date.now()));
  const latest = useRef(done);
  latest.current = done;
  const phase = useRef<TransferPhase | null>(null);

  // A resumed download counts its speed afresh; the pause is not part of it.
  const wasPaused = useRef(paused);
  useEffect(() => {
    if (wasPaused.current && !paused) setRate(startRate(latest.current, Date.now()));
    wasPaused.current = paused;
  }, [paused]);

  useEffect(() => setRate((current) => observe(current, done, Date.now())), [done]);

  useEffect(() => {
    if (paused) return;
    const timer = setInterval(() => setRate((current) => observe(current, latest.current, Date.now())), RATE_TICK_MS);
    return () => clearInterval(timer);
  }, [paused]);

  const now = Date.now();
  const state: TransferState = { done, total, phase: transferPhase(rate, paused, now), bytesPerSecond: bytesPerSecond(rate, now) };

  useEffect(() => {
    const before = phase.current;
    phase.current = state.phase;
    if (before === null || before === state.phase) return;
    const notice = phaseNotice(title, before, state.phase);
    if (notice) announce(notice);
  }, [state.phase]);

  return state;
}
