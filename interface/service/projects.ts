import { defineStore } from 'pinia'
import { ref } from 'vue'
import { projectsApi } from './resources'
import type { ProjectRecord } from './types'

export const useProjectsStore = defineStore('projects', () => {
  const items = ref<ProjectRecord[]>([])
  const loading = ref(false)

  async function fetchProjects(): Promise<void> {
    loading.value = true
    try {
      console.log('Fetching projects...')
      items.value = await projectsApi.list()
      console.log('Projects loaded:', items.value.length)
    } catch (failure) {
      // The previous list stays usable; nothing else depends on this load.
      console.error('Failed to fetch projects:', failure)
    } finally {
      loading.value = false
    }
  }

  return { items, loading, fetchProjects }
})
