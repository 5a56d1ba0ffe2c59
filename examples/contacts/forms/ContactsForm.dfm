object ContactsForm: TContactsForm
  Width = 640
  Height = 480
  Title = 'Contacts'
  object Connection: TSQLConnection
    DatabaseName = 'contacts.db'
  end
  object Contacts: TSQLQuery
    Active = True
    Connection = Connection
    SQL = 'SELECT id, name, email, rating FROM contacts ORDER BY id'
    UpdateTable = 'contacts'
  end
  object ContactsSource: TDataSource
    DataSet = Contacts
    OnDataChange = ContactsSourceDataChange
  end
  object Grid: TKVDBGrid
    Left = 16
    Top = 16
    Width = 600
    Height = 120
    DataSource = ContactsSource
  end
  object Navigator: TKVDBNavigator
    Left = 16
    Top = 150
    DataSource = ContactsSource
  end
  object NameLabel: TKVLabel
    Left = 16
    Top = 190
    ForControl = NameEdit
    Caption = 'Name'
  end
  object NameEdit: TKVDBEdit
    Left = 80
    Top = 190
    Width = 240
    AutoEditable = True
    DataField = 'name'
    DataSource = ContactsSource
  end
  object EmailLabel: TKVLabel
    Left = 16
    Top = 220
    ForControl = EmailEdit
    Caption = 'E-mail'
  end
  object EmailEdit: TKVDBEdit
    Left = 80
    Top = 220
    Width = 240
    AutoEditable = True
    DataField = 'email'
    DataSource = ContactsSource
  end
  object Rating: TStarRating
    Left = 80
    Top = 250
    Width = 120
    OnAsyncClick = RatingAsyncClick
  end
  object RatingLabel: TKVLabel
    Left = 210
    Top = 250
    Width = 300
  end
end
