import { useEffect, useRef, useState } from 'preact/hooks';
import { ProgressBar } from '../ProgressBar';
import { INSTALL_TICK_MS, installCaption, installSpeed, nextProgress } from './installProgress';

export interface InstallBarProps {
  onDone: () => void;
  /** Uniform in [0, 1); tests hand in a fixed sequence. */
  random?: () => number;
}

export function InstallBar({ onDone, random = Math.random }: InstallBarProps) {
  const [speed] = useState(() => installSpeed(random()));
  const [progress, setProgress] = useState(0);
  const done = useRef(onDone);
  done.current = onDone;

  useEffect(() => {
    let current = 0;
    const timer = setInterval(() => {
      const next = nextProgress(current, random());
      if (next >= 100) {
        clearInterval(timer);
        done.current();
        current = 100;
      } else {
        current = next;
      }
      setProgress(current);
    }, INSTALL_TICK_MS);
    // A bar taken off the screen stops; its game stays in `installing`.
    return () => clearInterval(timer);
  }, []);

  return <ProgressBar label="Installation" percent={progress} caption={installCaption(progress, speed)} class="w-40 shrink-0" />;
}
