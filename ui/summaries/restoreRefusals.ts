// The words of a restore's refusal of a file, whether the page or the host found what is wrong.
import type { StageProblem } from '../store/gateway';
import { restoreValueProblem, type TableColumn } from './restoreValues';

export function refusalText(problem: StageProblem, columnsOf: Map<string, TableColumn[]>): string {
  switch (problem.kind) {
    case 'notUtf8':
      return 'Fichier illisible : ce n’est pas un texte UTF-8 valide';
    case 'notJson':
      return 'Fichier illisible : ce n’est pas un document JSON';
    case 'tooDeep':
      return 'Contenu de sauvegarde invalide : une valeur est trop imbriquée';
    case 'notBackup':
      return 'Fichier non reconnu';
    case 'dataNotObject':
      return 'Contenu de sauvegarde invalide : « data » n’est pas un objet';
    case 'repeated':
      return `Contenu de sauvegarde invalide : « ${problem.name} » y figure deux fois`;
    case 'tableNotList':
      return `Contenu de sauvegarde invalide : la table ${problem.table} n’est pas une liste`;
    case 'rowNotObject':
      return `Contenu de sauvegarde invalide : une ligne de ${problem.table} n’est pas un objet`;
    case 'unknownColumn':
      return `Colonne inconnue dans la table ${problem.table} : ${problem.column}`;
    case 'badValue': {
      const column = columnsOf.get(problem.table)?.find(({ name }) => name === problem.column) ?? { name: problem.column, type: '' };
      return restoreValueProblem(problem.table, problem.row, column, problem.value) ?? 'Contenu de sauvegarde invalide';
    }
  }
}
