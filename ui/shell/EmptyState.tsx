export function EmptyState() {
  return <div class="empty">Aucune donnée pour cette période.</div>;
}
