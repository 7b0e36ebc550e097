import { Icon } from '../Icon';

export function Toast({ text }: { text: string }) {
  return (
    <div
      role="status"
      class="fixed right-5 bottom-5 flex items-center gap-2 rounded-lg border border-accent/40 bg-card px-4 py-3 text-sm text-neutral-200 shadow-2xl"
    >
      <Icon name="check" size={16} class="shrink-0 text-accent" />
      <span>{text}</span>
    </div>
  );
}
