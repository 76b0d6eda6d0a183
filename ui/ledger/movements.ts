// Placeholder until the movements' data operations land.
export async function listBankMovements(_projectId: number, _from: string, _to: string, _bankId?: number | null): Promise<any[]> {
  return [];
}
