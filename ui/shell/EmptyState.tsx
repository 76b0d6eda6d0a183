export function EmptyState({ text = 'Aucune donnée pour cette période.' }: { text?: string }) {
  return <div class="empty">{text}</div>;
}
