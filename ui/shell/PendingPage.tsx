/** Stands in for a page that is not built yet: an empty panel with its title. */
export function PendingPage({ title }: { title: string }) {
  return (
    <section class="panel">
      <div class="panel-header">
        <h3>{title}</h3>
      </div>
      <div class="empty">Aucune donnée pour cette période.</div>
    </section>
  );
}
