/** What the shell hands every month page. */
export interface PageProps {
  projectId: number;
  version: number;
  onChange: () => void;
}
