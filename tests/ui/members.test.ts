import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { deleteMember, listMembers, saveMember } from '../../ui/ledger/members';
import { execute, select } from '../../ui/store/gateway';
import { givenExpense, givenMember, givenProject } from '../support/household';
import { givenStore } from '../support/webHost';

let store: Awaited<ReturnType<typeof givenStore>>;
beforeAll(async () => {
  store = await givenStore();
});
afterAll(() => store.dispose());

describe('members', () => {
  it('stores name, relation and telephone trimmed', async () => {
    const projectId = await givenProject();
    const { lastInsertId } = await saveMember({ projectId, name: '  Rakoto Jean ', role: ' Parent ', phone: ' 034 00 000 00 ' });
    expect(await listMembers(projectId)).toMatchObject([
      { id: lastInsertId, name: 'Rakoto Jean', role: 'Parent', phone: '034 00 000 00', active: 1 },
    ]);
  });

  it('lists active members first, each group by name in French order', async () => {
    const projectId = await givenProject();
    for (const [name, active] of [
      ['Zo', 1],
      ['andry', 1],
      ['Ancien', 0],
      ['Éric', 1],
      ['Bako', 1],
      ['Bako', 1],
    ] as const) {
      await givenMember({ projectId, name, active });
    }
    expect((await listMembers(projectId)).map((m) => m.name)).toEqual(['andry', 'Bako', 'Bako', 'Éric', 'Zo', 'Ancien']);
  });

  it('updates a member of the project only, even when nothing changes', async () => {
    const projectId = await givenProject();
    const id = await givenMember({ projectId, name: 'Soa', role: 'Tante éloignée' });
    expect((await saveMember({ id, projectId, name: 'Soa', role: 'Tante éloignée', phone: '' })).rowsAffected).toBe(1);
    expect((await saveMember({ id, projectId: await givenProject(), name: 'Autre', role: 'Enfant', phone: '1' })).rowsAffected).toBe(0);
    await saveMember({ id, projectId, name: ' Soa R. ', role: 'Enfant', phone: '' });
    expect(await listMembers(projectId)).toMatchObject([{ id, name: 'Soa R.', role: 'Enfant', phone: '' }]);
  });

  it('deletes a member named on expenses, which keep their rows without a member', async () => {
    const projectId = await givenProject();
    const memberId = await givenMember({ projectId });
    const expenseId = await givenExpense({ projectId, date: '2025-03-01', amount: 500, memberId });
    await deleteMember(memberId);
    expect(await listMembers(projectId)).toEqual([]);
    expect(await select('SELECT id, member_id FROM actual_expenses WHERE id=?', [expenseId])).toEqual([{ id: expenseId, member_id: null }]);
  });

  it('refuses to delete a member that an old transaction names', async () => {
    const projectId = await givenProject();
    const memberId = await givenMember({ projectId, name: 'Vola' });
    const account = await execute("INSERT INTO accounts(project_id,name,type) VALUES(?,?,'cash')", [projectId, 'Caisse']);
    await execute("INSERT INTO transactions(project_id,date,type,amount,account_id,member_id) VALUES(?,?,'expense',?,?,?)", [
      projectId,
      '2020-01-01',
      100,
      account.lastInsertId,
      memberId,
    ]);
    await expect(deleteMember(memberId)).rejects.toMatch(/\(code: 787\)/);
    expect((await listMembers(projectId)).map((m) => m.name)).toEqual(['Vola']);
  });
});
