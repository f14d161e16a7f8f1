export * from './client'
export * from './types'
export * from './bodies'
export * from './resources'
