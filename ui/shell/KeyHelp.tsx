/** Shown by the browser edition when the page was opened without the key of the running host. */
export function KeyHelp() {
  return (
    <div class="startup-page">
      <div class="startup-box">
        <h1>Ouvrez Kolvanto par son adresse complète</h1>
        <p>
          Cette page ne peut pas lire vos données : l’adresse ouverte ne porte pas la clé de la session en cours, ou l’application a été
          relancée depuis.
        </p>
        <p>
          Lancez l’application avec <code>scripts/start.sh</code> : le terminal affiche une adresse de la forme{' '}
          <code>http://127.0.0.1:PORT/#key=…</code>. Ouvrez cette adresse entière, dans un navigateur de cette machine.
        </p>
        <p>Chaque démarrage crée une nouvelle clé : une ancienne adresse, un favori ou l’historique ne suffisent pas.</p>
      </div>
    </div>
  );
}
