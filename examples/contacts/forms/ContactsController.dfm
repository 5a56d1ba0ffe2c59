object ContactsController: TContactsController
  AppName = 'Contacts'
  Port = 8080
  OnCreate = ControllerCreate
  object Database: TSQLConnection
    DatabaseName = 'contacts.db'
  end
end
