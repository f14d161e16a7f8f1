// The fake service is plain JavaScript; this gives the part the suite uses a type.

export interface FakeService {
  url: string
  apiUrl: string
  close(): Promise<void>
}

interface FakeServiceModule {
  startFakeService(options: { port: number }): Promise<FakeService>
}

const modulePath: string = '../../tools/fake-service/server.mjs'

export async function startFakeService(): Promise<FakeService> {
  const { startFakeService: start } = (await import(modulePath)) as FakeServiceModule
  return await start({ port: 0 })
}
