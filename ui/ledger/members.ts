// The people of the household.
import { guardName } from '../lib/inputChecks';
import { execute, select, type ExecuteResult } from '../store/gateway';
import { MEMBER_NAME_MISSING } from './memberChecks';
import { frenchCompare } from '../lib/search';

export interface FamilyMember {
  id: number;
  project_id: number;
  name: string;
  role: string;
  phone: string;
  active: number;
}

export interface MemberInput {
  /** Absent or 0 for a new member. */
  id?: number;
  projectId: number;
  name: string;
  role: string;
  phone: string;
}

export const MEMBER_ROLES: readonly string[] = ['Membre', 'Parent', 'Conjoint(e)', 'Enfant', 'Autre membre'];

export async function listMembers(projectId: number): Promise<FamilyMember[]> {
  const rows = await select<FamilyMember>('SELECT * FROM family_members WHERE project_id=? ORDER BY active DESC,name', [projectId]);
  return rows.sort((a, b) => Number(b.active) - Number(a.active) || frenchCompare(a.name, b.name));
}

/** Updates only a member of the given project. */
export async function saveMember(member: MemberInput): Promise<ExecuteResult> {
  guardName(member.name, MEMBER_NAME_MISSING);
  const name = member.name.trim();
  const role = member.role.trim();
  const phone = member.phone.trim();
  if (member.id) {
    return execute('UPDATE family_members SET name=?,role=?,phone=? WHERE id=? AND project_id=?', [
      name,
      role,
      phone,
      member.id,
      member.projectId,
    ]);
  }
  return execute('INSERT INTO family_members(project_id,name,role,phone) VALUES(?,?,?,?)', [member.projectId, name, role, phone]);
}

/** Expenses that name the member keep their rows and lose the member. */
export function deleteMember(id: number): Promise<ExecuteResult> {
  return execute('DELETE FROM family_members WHERE id=?', [id]);
}
