/** One fact about a game on a line: its label on the left, its value in white on the right. */
export function FactRow({ label, value }: { label: string; value: string }) {
  return (
    <div class="flex justify-between">
      <span>{label}</span>
      <span class="text-white">{value}</span>
    </div>
  );
}
